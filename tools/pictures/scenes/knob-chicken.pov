// Pointed bakelite stepping knob ("chicken head") on a round fluted skirt,
// with an ivory line along its ridge. Declared: Frame, Frames (six).
#include "common.inc"
#ifndef (Frame) #declare Frame = 0; #end
#ifndef (Frames) #declare Frames = 6; #end
// Six detents, 30 degrees apart, symmetric about the top.
#declare Angle = 30 * Frame - 15 * (Frames - 1);

// The knob's size is 62.5 % of the frame; the tip reaches 58 % of the size.
#declare Size = 0.625;
#declare SkirtR = Size * 0.36;
#declare Tip = Size * 0.575;
#declare Tail = Size * 0.30;
#declare HeadH = 0.20;

#declare Skirt = difference {
  lathe {
    linear_spline 6,
    <0, 0>, <SkirtR, 0>, <SkirtR, 0.035>, <SkirtR - 0.015, 0.06>, <0.05, 0.075>, <0, 0.075>
  }
  #declare I = 0;
  #while (I < 30)
    cylinder { <0, -0.01, SkirtR + 0.004>, <0, 0.1, SkirtR + 0.004>, 0.012 rotate y * (I * 12 + 6) }
    #declare I = I + 1;
  #end
}

// The head as one smooth body: a broad round boss drawn out into a tapering
// nose, flattened on top, so that its rounded flanks catch the light.
#declare Head = intersection {
  blob {
    threshold 0.5
    // A row of shrinking spheres draws the nose out with straight flanks.
    #declare K = 0;
    #while (K <= 12)
      #declare T = K / 12;
      sphere { <0, 0.06, -0.06 + T * (Tip - 0.01)>, 0.25 - 0.19 * T, 0.34 }
      #declare K = K + 1;
    #end
    sphere { <0, 0.05, -Tail + 0.12>, 0.22, 0.7 }
    scale <1, 1.35, 1>
  }
  plane { -y, 0 }
}
union {
  object { Skirt texture { Bakelite } }
  object { Head texture { Bakelite } }
  intersection {
    object { Head scale <1.02, 1.012, 1.005> }
    box { <-0.0085, 0.1, 0.02>, <0.0085, 1, 1> }
    texture { IvoryInlay }
  }
  // A polished brass set screw in the flank.
  PanelMount(Angle)
}
