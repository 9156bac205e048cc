// The colour engine library. Its entry points come from the static libraries it links whole;
// this unit only gives the target a source of its own.
