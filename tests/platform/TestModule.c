/* A tiny shared object that the module loader tests load by full path. */
int kestra_test_answer(void)
{
    return 42;
}

const char kestra_test_name[] = "test module";
