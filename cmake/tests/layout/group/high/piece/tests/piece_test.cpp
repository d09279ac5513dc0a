// Always returns 5, the same as recordsTest() and one more than piece().
int pieceTest() { return 5; }
