// Bat-handle toggle lever on a threaded bushing with a hexagonal nut and a
// round washer. Declared: Frame (0 up, 1 down), Small.
#include "common.inc"
#ifndef (Frame) #declare Frame = 0; #end
#ifndef (Small) #declare Small = 0; #end

#if (Small = 0)
  #declare NutR = 0.165; #declare WasherR = 0.22; #declare LeverLen = 0.56; #declare Tilt = 38;
#else
  #declare NutR = 0.19; #declare WasherR = 0.25; #declare LeverLen = 0.54; #declare Tilt = 40;
#end
#declare BushR = NutR * 0.66;

#declare Washer = difference {
  cylinder { <0, 0, 0>, <0, 0.018, 0>, WasherR }
  cylinder { <0, -1, 0>, <0, 1, 0>, BushR * 1.02 }
}
#declare HexNut = intersection {
  #declare I = 0;
  #while (I < 3)
    box { <-NutR, 0.018, -NutR * 0.866>, <NutR, 0.10, NutR * 0.866> rotate y * (I * 60) }
    #declare I = I + 1;
  #end
  // Chamfered corners.
  cone { <0, 0.005, 0>, NutR * 1.35, <0, 0.125, 0>, NutR * 0.8 }
  cone { <0, 0.125, 0>, NutR * 1.55, <0, -0.01, 0>, NutR * 0.8 }
}
#declare Bushing = difference {
  union {
    cylinder { <0, 0.1, 0>, <0, 0.19, 0>, BushR }
    #declare I = 0;
    #while (I < 5)
      torus { BushR, 0.008 translate y * (0.11 + I * 0.017) }
      #declare I = I + 1;
    #end
  }
  cylinder { <0, 0.15, 0>, <0, 0.3, 0>, BushR * 0.62 }
}
#declare Lever = union {
  sphere { <0, 0, 0>, BushR * 0.6 }
  cone { <0, 0, 0>, BushR * 0.5, <0, LeverLen * 0.8, 0>, BushR * 0.3 }
  // The bat end.
  sphere { <0, LeverLen * 0.84, 0>, 1 scale <BushR * 0.5, BushR * 1.2, BushR * 0.5> }
}

union {
  object { Washer texture { Nickel } }
  object { HexNut texture { Chrome } }
  object { Bushing texture { Nickel } }
  object {
    Lever texture { Chrome }
    rotate x * (Frame = 0 ? Tilt : -Tilt)
    translate y * 0.17
  }
  PanelMount(0)
}
