/*
 * Defines the table of factory programs that the header declares. Each entry is filled by
 * position, so its values must follow the field order of FactoryProgram: the name, then low boost,
 * low attenuation, low frequency switch position, mid level, mid width, mid frequency, high level
 * and high frequency. The two-digit prefix of each name equals the entry's index, from 00 to 30.
 * In the shown entries the level and width controls lie between 0 and 10.
 */
#include "FactoryPrograms.h"

namespace tarvshell
{

// Joined to the surrounding literals by string concatenation, so each name is built at compile
// time with this sequence between its number and its title.
#define DOT "\xc2\xb7"

// The count of 31 here must match the extern declaration in the header. For example, entry 06
// holds low attenuation 10, low switch position 5, mid level 10 at mid frequency 3, and high level
// 0.77 at high frequency 2.
const std::array<FactoryProgram, 31> factoryPrograms { {
    { "00 " DOT " Neutral", 0.0f, 0.0f, 3, 5.0f, 0.0f, 3, 5.0f, 1 },
    { "01 " DOT " Vocal, Lots of Air", 0.0f, 0.0f, 0, 5.0f, 0.0f, 2, 9.0f, 5 },
    { "02 " DOT " Vocal, Strong Presence", 0.0f, 0.0f, 0, 9.31f, 0.0f, 4, 5.0f, 2 },
    { "03 " DOT " Vocal, Body and Air", 5.0f, 5.0f, 3, 5.0f, 0.0f, 2, 8.5f, 5 },
    { "04 " DOT " Vocal, Less Nasal", 0.0f, 0.0f, 0, 1.18f, 0.0f, 2, 5.0f, 2 },
    { "05 " DOT " Vocal, Softer Sibilance", 0.0f, 0.0f, 0, 5.0f, 0.0f, 2, 2.11f, 2 },
    { "06 " DOT " Radio Voice", 0.0f, 10.0f, 5, 10.0f, 0.0f, 3, 0.77f, 2 },
    { "07 " DOT " Kick, Sub", 6.25f, 5.34f, 0, 5.0f, 0.0f, 2, 5.0f, 2 },
    { "08 " DOT " Kick, Attack", 5.01f, 0.0f, 1, 9.44f, 0.0f, 5, 5.0f, 2 },
    { "09 " DOT " Snare, Body", 5.15f, 0.0f, 5, 8.09f, 0.0f, 4, 5.0f, 2 },
    { "10 " DOT " Snare, Crack", 0.0f, 0.0f, 0, 8.64f, 0.0f, 5, 8.32f, 3 },
    { "11 " DOT " Bass, Growl", 5.4f, 0.0f, 1, 8.41f, 0.0f, 1, 5.0f, 2 },
    { "12 " DOT " Bass, Defined", 0.0f, 5.24f, 0, 7.81f, 0.0f, 3, 5.0f, 2 },
    { "13 " DOT " Guitar, Scooped", 0.0f, 0.0f, 0, 0.61f, 4.75f, 2, 7.62f, 3 },
    { "14 " DOT " Guitar, Forward", 0.0f, 0.0f, 0, 8.58f, 0.0f, 4, 5.0f, 2 },
    { "15 " DOT " Piano, Warm", 5.0f, 4.92f, 3, 5.0f, 0.0f, 2, 3.21f, 4 },
    { "16 " DOT " Overheads, Shimmer", 0.0f, 5.34f, 5, 5.0f, 0.0f, 2, 9.5f, 5 },
    { "17 " DOT " Strings, Silky", 0.0f, 0.0f, 0, 2.07f, 10.0f, 4, 7.6f, 5 },
    { "18 " DOT " Pad, Wide", 4.42f, 0.0f, 2, 1.59f, 10.0f, 2, 8.06f, 5 },
    { "19 " DOT " Drum Bus, Punch", 5.01f, 5.17f, 1, 8.14f, 0.0f, 5, 6.55f, 4 },
    { "20 " DOT " Mix, Big Smile", 10.0f, 6.46f, 0, 0.69f, 10.0f, 2, 8.94f, 5 },
    { "21 " DOT " Mix, Dense Rock", 3.96f, 0.0f, 1, 8.48f, 0.0f, 3, 7.18f, 3 },
    { "22 " DOT " Mix, Dark Vintage", 5.0f, 4.79f, 1, 5.0f, 0.0f, 2, 0.93f, 2 },
    { "23 " DOT " Mix, Bright Modern", 3.84f, 0.0f, 0, 1.32f, 10.0f, 1, 9.41f, 4 },
    { "24 " DOT " Lo-Fi", 0.0f, 10.0f, 5, 10.0f, 0.0f, 3, 0.0f, 1 },
    { "25 " DOT " Extreme Telephone", 0.0f, 10.0f, 5, 10.0f, 0.0f, 4, 0.0f, 0 },
    { "26 " DOT " Megaphone", 0.0f, 10.0f, 4, 9.78f, 0.0f, 3, 0.38f, 3 },
    { "27 " DOT " Narrow Bump at 760 Hz", 0.0f, 0.0f, 0, 10.0f, 0.0f, 1, 5.0f, 2 },
    { "28 " DOT " Deep Cut at 1.1 kHz", 0.0f, 0.0f, 0, 0.0f, 0.0f, 2, 5.0f, 2 },
    { "29 " DOT " Maximum High", 0.0f, 0.0f, 0, 5.0f, 0.0f, 2, 10.0f, 5 },
    { "30 " DOT " Maximum Sub", 10.0f, 0.0f, 0, 5.0f, 0.0f, 2, 5.0f, 2 },
} };

} // namespace tarvshell
