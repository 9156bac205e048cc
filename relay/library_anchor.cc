// The relay library is built from the zv_relay archive; this file gives the shared-library target
// a source of its own.
