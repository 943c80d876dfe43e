//Maya ASCII 2020 scene
//Name: referencing.ma
file -rdi 1 -ns "A" -rfn "ARN" -op "v=0;" -typ "mayaAscii" "referenced_part.ma";
file -rdi 1 -ns "B" -rfn "BRN" -op "v=0;" -typ "mayaAscii" "referenced_part.ma";
file -r -ns "A" -dr 1 -rfn "ARN" -op "v=0;" -typ "mayaAscii" "referenced_part.ma";
file -r -ns "B" -dr 1 -rfn "BRN" -op "v=0;" -typ "mayaAscii" "referenced_part.ma";
requires maya "2020";
currentUnit -l centimeter -a degree -t film;
createNode transform -n "holder";
	setAttr ".t" -type "double3" 0 4 0 ;
createNode transform -n "own";
createNode mesh -n "ownShape" -p "own";
	setAttr -s 3 ".vt[0:2]" 0 0 0 1 0 0 0 1 0;
	setAttr -s 3 ".ed[0:2]" 0 1 0 1 2 0 2 0 0;
	setAttr ".fc[0]" -type "polyFaces" f 3 0 1 2;
createNode lambert -n "blue";
	setAttr ".c" -type "float3" 0 0 1 ;
createNode shadingEngine -n "blueSG";
	setAttr ".ihi" 0;
	setAttr ".ro" yes;
createNode reference -n "ARN";
	setAttr ".ed" -type "dataReferenceEdits" 
		"ARN"
		"ARN" 2
		0 "|A:tri" "|holder" "-s -r "
		2 "|holder|A:tri" "scale" " -type \"double3\" 2 2 2";
	setAttr ".ptag" -type "string" "";
lockNode -l 1 ;
createNode reference -n "BRN";
	setAttr -s 1 ".phl";
	setAttr ".phl[1]" 0;
	setAttr ".ed" -type "dataReferenceEdits" 
		"BRN"
		"BRN" 4
		2 "|B:tri" "translate" " -type \"double3\" 0 0 6"
		3 "|B:tri|B:triShape.instObjGroups" "B:redSG.dagSetMembers" "-na"
		5 3 "BRN" "|B:tri|B:triShape.instObjGroups" "BRN.placeHolderList[1]" ""
		7 "ignore" ":lightLinker1" 2 "|B:tri|B:triShape.message" ":defaultLightSet.message" 0;
	setAttr ".ptag" -type "string" "";
lockNode -l 1 ;
connectAttr "blue.oc" "blueSG.ss";
connectAttr "ownShape.iog" ":initialShadingGroup.dsm" -na;
connectAttr "BRN.phl[1]" "blueSG.dsm" -na;
connectAttr "blueSG.msg" ":defaultShaderList1.s" -na;
// End of referencing.ma
