// Always returns 2, one more than low() and one less than inner().
int high() { return 2; }
