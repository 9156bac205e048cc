// Holds the GoogleTest and GoogleMock headers compiled once for every test program; the program
// itself has no tests.
