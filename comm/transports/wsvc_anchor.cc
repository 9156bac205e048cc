// The web-service plug-in is built from its static libraries; this file gives the library target a
// source.
