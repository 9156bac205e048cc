// A stand-in analyzer that has no Analyze_Create: the session must open without an analyzer
// context and refuse what needs the missing entries.
extern "C" void Analyze_Destroy(void *) {}
