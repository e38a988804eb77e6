// Jewelled pilot lamp: a faceted glass jewel over a bulb in a polished
// reflector, held by a chrome bezel. Declared: Frame (lamp state), Small.
// Large lamp frames: unlit, green, amber with a bright centre, red.
// Small lamp frames: unlit, green.
#include "common.inc"
#ifndef (Frame) #declare Frame = 0; #end
#ifndef (Small) #declare Small = 0; #end

#if (Small = 0)
  #declare BezelR = 0.30; #declare JewelR = 0.185; #declare Facets = 12;
#else
  #declare BezelR = 0.33; #declare JewelR = 0.215; #declare Facets = 8;
#end
#declare Lit = (Frame > 0);
#switch (Frame)
  #case (1) #declare LampColour = rgb <0.30, 1.0, 0.38>; #declare Power = 2.2; #break
  #case (2) #declare LampColour = rgb <1.0, 0.44, 0.07>; #declare Power = 2.6; #break
  #case (3) #declare LampColour = rgb <1.0, 0.12, 0.06>; #declare Power = 2.6; #break
  #else     #declare LampColour = rgb <0.55, 0.55, 0.52>; #declare Power = 0;
#end

#declare Bezel = difference {
  lathe {
    cubic_spline 9,
    <JewelR - 0.02, 0.0>,
    <JewelR - 0.01, 0.0>, <BezelR, 0.0>, <BezelR, 0.035>, <BezelR * 0.92, 0.075>,
    <JewelR + 0.035, 0.105>, <JewelR + 0.005, 0.1>, <JewelR - 0.01, 0.08>, <JewelR - 0.02, 0.06>
  }
  cylinder { <0, -0.1, 0>, <0, 0.3, 0>, JewelR - 0.005 }
}

// A cut jewel: a table on top and two rings of facets around it.
#declare Jewel = intersection {
  cylinder { <0, 0, 0>, <0, 0.2, 0>, JewelR }
  plane { y, 0.17 }
  #declare I = 0;
  #while (I < Facets)
    plane { y, 0 rotate x * 52 translate <0, 0.118, JewelR * 0.72> rotate y * (I * 360 / Facets) }
    plane { y, 0 rotate x * 24 translate <0, 0.157, JewelR * 0.40> rotate y * ((I + 0.5) * 360 / Facets) }
    #declare I = I + 1;
  #end
}

#declare Glass = material {
  texture {
    #if (Lit)
      pigment { LampColour filter 0.8 }
      finish { ambient 0 diffuse 0.15 emission 0.14 * Power specular 0.9 roughness 0.002 reflection { 0.04, 0.2 fresnel on } }
    #else
      pigment { rgbf <0.72, 0.70, 0.66, 0.8> }
      finish { ambient 0 diffuse 0.05 specular 0.9 roughness 0.002 reflection { 0.06, 0.3 fresnel on } }
    #end
  }
  interior { ior 1.5 }
}

union {
  object { Bezel texture { Chrome } }
  object { Jewel material { Glass } }
  // Bulb and reflector behind the jewel.
  difference {
    sphere { <0, 0, 0>, JewelR }
    sphere { <0, 0, 0>, JewelR - 0.01 }
    plane { -y, 0 }
    texture { Chrome }
    scale <1, 0.35, 1>
  }
  sphere {
    <0, 0.0, 0>, JewelR * 0.45
    #if (Lit)
      pigment { LampColour + <0.35, 0.35, 0.35> * (Frame = 2) }
      finish { ambient 0 diffuse 0 emission Power * 1.4 }
    #else
      pigment { rgb <0.5, 0.48, 0.42> }
      finish { ambient 0 diffuse 0.4 specular 0.5 }
    #end
    no_shadow
  }
  #if (Lit)
    light_source { <0, 0.05, 0>, LampColour * Power * 0.5 fade_distance 0.1 fade_power 2 }
  #end
  PanelMount(0)
}
