// The common library is built from the zv_common_options and zv_base64 archives; this file gives
// the shared-library target a source of its own.
