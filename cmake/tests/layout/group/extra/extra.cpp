// Always returns 7, a value no neighbouring function in the group returns.
int extra() { return 7; }
