// Fluted bakelite knob with an ivory line pointer; the large variant stands
// on a bevelled skirt that carries the pointer line to its rim.
// Declared from the command line: Frame, Frames, Variant (0 large, 1 small).
#include "common.inc"
#ifndef (Frame) #declare Frame = 0; #end
#ifndef (Frames) #declare Frames = 128; #end
#ifndef (Variant) #declare Variant = 0; #end
#declare Angle = -135 + 270 * Frame / (Frames - 1);

#if (Variant = 0)
  // Knob diameter is 70 % of the frame.
  #declare Base = 0.35;
  #declare SkirtH = 0.05;
  #declare BodyR0 = 0.262; #declare BodyR1 = 0.236;
  #declare BodyY0 = 0.04;  #declare BodyY1 = 0.26;
  #declare Flutes = 24;    #declare FluteR = 0.022;
#else
  // Knob diameter is two thirds of the frame; no skirt.
  #declare Base = 0.333;
  #declare SkirtH = 0.0;
  #declare BodyR0 = 0.333; #declare BodyR1 = 0.292;
  #declare BodyY0 = 0.0;   #declare BodyY1 = 0.30;
  #declare Flutes = 18;    #declare FluteR = 0.03;
#end
#declare EdgeR = 0.028;

#declare BodyBlank = union {
  cone { <0, BodyY0, 0>, BodyR0, <0, BodyY1 - EdgeR, 0>, BodyR1 }
  cylinder { <0, BodyY1 - EdgeR, 0>, <0, BodyY1, 0>, BodyR1 - EdgeR }
  torus { BodyR1 - EdgeR, EdgeR translate y * (BodyY1 - EdgeR) }
}
// Flutes sit between lands so that the pointer lies on a land.
#declare Body = difference {
  object { BodyBlank }
  #declare I = 0;
  #while (I < Flutes)
    #declare A = (I + 0.5) * 360 / Flutes;
    cone {
      <0, BodyY0 - 0.01, BodyR0 + FluteR * 0.35>, FluteR,
      <0, BodyY1 + 0.01, BodyR1 + FluteR * 0.35>, FluteR * 0.9
      rotate y * A
    }
    #declare I = I + 1;
  #end
  // A shallow dish on the top face, as moulded knobs have.
  sphere { <0, BodyY1 + 1.2, 0>, 1.2035 }
}

#declare Skirt = lathe {
  linear_spline 7,
  <0, 0>, <Base, 0>, <Base, SkirtH * 0.45>, <Base - 0.012, SkirtH * 0.75>,
  <BodyR0 + 0.01, SkirtH + 0.012>, <BodyR0 - 0.01, SkirtH + 0.012>, <0, SkirtH + 0.012>
}

#declare PointerSlab = box { <-0.0085, -1, 0.045>, <0.0085, 2, 1> }
#declare KnobShape = union {
  object { Body texture { Bakelite } }
  #if (SkirtH > 0)
    object { Skirt texture { Bakelite } }
    // Pointer line painted down the skirt to the rim.
    intersection {
      object { Skirt scale <1.004, 1.02, 1.004> }
      box { <-0.0075, -1, BodyR0 + 0.012>, <0.0075, 2, 1> }
      texture { IvoryInlay }
    }
  #end
  // Pointer line inlaid in the top face and over its edge.
  intersection {
    object { Body scale <1.006, 1.003, 1.006> }
    object { PointerSlab }
    plane { -y, -(BodyY1 - 0.05) }
    texture { IvoryInlay }
  }
}

object { KnobShape PanelMount(Angle) }
