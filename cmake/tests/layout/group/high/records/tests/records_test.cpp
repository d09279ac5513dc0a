// Always returns 5, the same value as pieceTest() gives for its own folder.
int recordsTest() { return 5; }
