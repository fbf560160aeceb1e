// Defines one global integer set to zero and nothing else.
int jx_host_placeholder = 0;
