//Maya ASCII 2020 scene
//Name: referenced_part.ma
requires maya "2020";
currentUnit -l centimeter -a degree -t film;
createNode transform -n "tri";
	setAttr ".t" -type "double3" 2 0 0 ;
createNode mesh -n "triShape" -p "tri";
	setAttr -s 3 ".vt[0:2]" 0 0 0 1 0 0 0 1 0;
	setAttr -s 3 ".ed[0:2]" 0 1 0 1 2 0 2 0 0;
	setAttr ".fc[0]" -type "polyFaces" f 3 0 1 2;
createNode lambert -n "red";
	setAttr ".c" -type "float3" 1 0 0 ;
createNode shadingEngine -n "redSG";
	setAttr ".ihi" 0;
	setAttr ".ro" yes;
createNode lightLinker -s -n "lightLinker1";
connectAttr "red.oc" "redSG.ss";
connectAttr "triShape.iog" "redSG.dsm" -na;
connectAttr "redSG.msg" ":defaultShaderList1.s" -na;
// End of referenced_part.ma
