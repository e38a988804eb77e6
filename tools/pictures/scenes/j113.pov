// Small metal-can JFET seen from the front, its top printed with the part
// number and its grade letter. Declared: Frame = 2 * grade + lit.
// Unlit cans sit in the panel's shade; the chosen one is lit.
#include "common.inc"
#ifndef (Frame) #declare Frame = 0; #end
#declare Grade = int(Frame / 2);
#declare Lit = Frame - 2 * Grade;

#declare FlangeR = 0.30; #declare CanR = 0.255; #declare CanH = 0.2;
#declare Can = union {
  cylinder { <0, 0, 0>, <0, 0.03, 0>, FlangeR }
  // Locating tab on the flange, at the lower right.
  box { <-0.03, 0, 0>, <0.03, 0.03, FlangeR + 0.055> rotate y * 135 }
  cylinder { <0, 0.03, 0>, <0, CanH - 0.02, 0>, CanR }
  cylinder { <0, CanH - 0.02, 0>, <0, CanH, 0>, CanR - 0.02 }
  torus { CanR - 0.02, 0.02 translate y * (CanH - 0.02) }
}
#declare CanMetal = texture {
  pigment { rgb <0.74, 0.72, 0.67> }
  normal { bumps 0.08 scale 0.015 }
  finish {
    ambient 0 diffuse 0.45 brilliance 2
    specular 0.55 roughness 0.02 metallic
    reflection { 0.22 metallic }
  }
}
#declare Ink = texture {
  pigment { rgb <0.035, 0.03, 0.03> }
  finish { ambient 0 diffuse 0.6 specular 0.1 }
}
#macro Centred(Obj, Height, Y)
  #local Lo = min_extent(Obj); #local Hi = max_extent(Obj);
  object { Obj translate -(Lo + Hi) / 2 scale Height / (Hi.y - Lo.y) translate <0, Y, 0> }
#end
#declare PartNumber = text { ttf "CorvaneMono-Regular.ttf" "J113" 0.01, 0 }
#declare GradeMark = text { ttf "Jost-Regular.ttf" chr(65 + Grade) 0.01, 0 }

union {
  object { Can texture { CanMetal } PanelMount(0) }
  union {
    Centred(PartNumber, 0.085, 0.085)
    Centred(GradeMark, 0.13, -0.07)
    scale <1, 1, 0.02>
    translate z * -(CanH + 0.0008)
    texture { Ink }
  }
  #if (!Lit)
    // Unlit: the can sits in shadow, the key light dimmed.
  #end
}
#if (Lit)
  light_source { <1.5, 2.0, -3.5> color rgb <1.0, 0.82, 0.55> * 0.9 shadowless }
#end
