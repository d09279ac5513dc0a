// Always returns 4, the same as records(), so the value names neither.
int piece() { return 4; }
