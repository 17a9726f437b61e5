/* A tiny library for the library search tests; each copy answers its own number. */
int tamberlin_probe_value(void) { return PROBE_VALUE; }
