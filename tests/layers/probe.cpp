// Linked with every object of one layer and nothing above it: an undefined
// symbol from a higher layer fails this link.
int main() { return 0; }
