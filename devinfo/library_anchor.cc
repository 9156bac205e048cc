// The information service library is built from the zv_devinfo archive; this file gives the
// shared-library target a source of its own.
