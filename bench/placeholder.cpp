// Does no work and exits with status 0, which main returns implicitly.
int main(){}
