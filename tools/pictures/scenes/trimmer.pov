// Panel trimmer: a slotted nickel screw head turning inside a knurled
// bushing nut, with a white index dot at the pointer end of the slot.
// Declared: Frame, Frames (128); same sweep as the large knobs.
#include "common.inc"
#ifndef (Frame) #declare Frame = 0; #end
#ifndef (Frames) #declare Frames = 128; #end
#declare Angle = -135 + 270 * Frame / (Frames - 1);

// The trimmer's size is 65 % of the frame.
#declare Outer = 0.325;
#declare Nut = difference {
  lathe {
    linear_spline 7,
    <0.20, 0>, <Outer, 0>, <Outer, 0.07>, <Outer - 0.02, 0.09>, <0.235, 0.09>,
    <0.215, 0.075>, <0.20, 0.075>
  }
  #declare I = 0;
  #while (I < 40)
    cylinder { <0, -0.01, Outer + 0.006>, <0, 0.2, Outer + 0.006>, 0.011 rotate y * (I * 9) }
    #declare I = I + 1;
  #end
}
// A dark recess between nut and screw.
#declare Well = cylinder { <0, 0, 0>, <0, 0.06, 0>, 0.205 }

#declare ScrewR = 0.185;
#declare Screw = difference {
  intersection {
    sphere { <0, -0.28, 0>, 0.42 }
    cylinder { <0, 0, 0>, <0, 0.2, 0>, ScrewR }
  }
  box { <-0.028, 0.08, -0.3>, <0.028, 0.3, 0.3> }
  // The slot is cut along the pointer; its far end carries the index dot.
}
#declare Slot = box { <-0.028, 0.02, -ScrewR>, <0.028, 0.1, ScrewR> }

union {
  object { Nut texture { BlackAnodised } }
  object { Well pigment { rgb 0.01 } finish { ambient 0 diffuse 0.2 } }
  difference {
    object { Screw }
    texture { Nickel }
  }
  // Index dot at the pointer end.
  intersection {
    sphere { <0, -0.28, 0>, 0.4225 }
    cylinder { <0, -1, ScrewR - 0.045>, <0, 1, ScrewR - 0.045>, 0.024 }
    texture { IvoryInlay }
  }
  PanelMount(Angle)
}
