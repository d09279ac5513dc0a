// Always returns 6, the same value as pieceBench() gives for its own folder.
int recordsBench() { return 6; }
