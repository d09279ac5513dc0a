// Always returns 1, the smallest value of the functions in the group.
int low() { return 1; }
