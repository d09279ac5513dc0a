// Always returns 4, the same value as piece() gives for its own folder.
int records() { return 4; }
