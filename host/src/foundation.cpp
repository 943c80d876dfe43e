// Intentionally empty: everything the stand-in offers lives in OpenMaya.
