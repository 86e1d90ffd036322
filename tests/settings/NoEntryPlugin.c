/* A library that exports neither plug-in entry point. */
int NotAPlugin(void)
{
    return 1;
}
