#pragma once

#include "engine/FirDesign.h"

#include <cstddef>
#include <vector>

namespace tarvengine
{

// Runs one FirDesign as a polyphase interpolator (upsample) or as a decimator
// (downsample), for one channel or for a pair of channels. The histories are
// mirrored (each value written at position and position + length) so the newest
// window is always contiguous: the pair's interpolation history interleaves the
// two channels, its decimation history keeps a ring per channel and input phase
// so that a tap's inputs for consecutive outputs are consecutive. Only
// prepare/preparePair allocate.
class FirResampler
{
public:
    // maxGroups: the most groups a block call of the decimator will be given; the
    // decimation history keeps that many inputs more so a block can be written whole
    // before its outputs are summed.
    void prepare (const FirDesign& newDesign, int maxGroups = 0) { setUp (newDesign, 1, maxGroups); }
    void preparePair (const FirDesign& newDesign, int maxGroups = 0) { setUp (newDesign, 2, maxGroups); }
    void clear();
    // Takes over the history of a resampler of the same design and preparation, so
    // that both go on from the same past; allocates nothing.
    void copyHistoryFrom (const FirResampler& other) noexcept;

    // One input, factor outputs.
    void upsample (double x, double* out);
    void upsamplePair (double xLeft, double xRight, double* outLeft, double* outRight);
    // Two consecutive inputs of a pair, x = { left, right, next left, next right },
    // to out = { left, right, next left, next right }: bit for bit two upsamplePair calls.
    void upsampleTwoPairs (const double* x, double* const* out);

    // factor inputs, one output: the filter evaluated at the first input of the group.
    double downsample (const double* in);
    void downsamplePair (const double* inLeft, const double* inRight, double& outLeft, double& outRight);

    // `groups` groups of factor inputs at once, bit for bit as many downsample calls:
    // the outputs' sums run side by side instead of one after the other.
    void downsampleBlock (const double* in, int groups, double* out);
    void downsamplePairBlock (const double* inLeft, const double* inRight, int groups, double* outLeft, double* outRight);

    int getFactor() const noexcept { return factor; }
    int getPhaseLength() const noexcept { return phaseLength; }
    int getPhaseCount (int phase) const noexcept { return phaseCounts[(std::size_t) phase]; }

    // Selects the 128-bit forms of the pair's interpolator and block decimator even
    // where 256-bit vectors exist, so that tests can compare the two.
    void useNarrowVectors (bool narrow) noexcept { narrowOnly = narrow; }

    // Where the pair's decimator finds tap k's input: the offset of its ring in the
    // decimation history, and how many groups back from the newest it lies.
    struct TapPlace
    {
        int ring = 0;
        int back = 0;
    };

private:
    void setUp (const FirDesign& newDesign, int channels, int maxGroups);
    // Writes a pair into the interpolation history; returns its newest window.
    const double* pushPair (double xLeft, double xRight) noexcept;
    // Writes a pair's `groups` groups of factor inputs into its decimation history, by
    // channel and input phase (see the source); returns the first group's place in the rings.
    int pushGroupPairs (const double* inLeft, const double* inRight, int groups) noexcept;
    // The outputs of `groups` groups written from ring place `first` on.
    void sumGroupStreams (int first, int groups, double* outLeft, double* outRight) noexcept;

    const FirDesign* design = nullptr;
    std::vector<double> upHistory;
    std::vector<double> downHistory;
    std::vector<double> phaseTaps;
    std::vector<double> tapsByPosition; // the same coefficients ordered [k][phase], 0 past a row's end
    std::vector<TapPlace> tapPlaces;    // the pair decimator's, by tap
    std::vector<int> phaseCounts;
    int upPosition = 0;
    int downPosition = 0;
    int phaseLength = 0;
    int upLength = 0; // ring length of the interpolation history
    int tapCount = 0;
    int factor = 1;
    int downLength = 0;   // ring length of the decimation history
    int streamLength = 0; // ring length of the pair's decimation history, in groups
    int blockGroups = 0;  // most groups per block call
    bool narrowOnly = false;
};

} // namespace tarvengine
