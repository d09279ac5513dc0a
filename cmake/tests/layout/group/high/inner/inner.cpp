// Always returns 3, between the 2 of high() and the 4 of piece().
int inner() { return 3; }
