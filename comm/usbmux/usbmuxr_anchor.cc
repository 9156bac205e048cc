// The plug-in is its static libraries taken whole; a shared library needs one source of its own.
