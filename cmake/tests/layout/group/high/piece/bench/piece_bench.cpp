// Always returns 6, the same as recordsBench(), so 6 alone cannot tell them apart.
int pieceBench() { return 6; }
