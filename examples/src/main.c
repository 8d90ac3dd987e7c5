/* main.c: a tiny word counter, the example program of the MOLK database. */
#include <stdio.h>

#include "wordlist.h"

static void print_usage(const char *name)
{
    fprintf(stderr, "usage: %s < text\n", name);
}

int main(int argc, char **argv)
{
    struct word_list list;

    if (argc > 1) {
        print_usage(argv[0]);
        return 2;
    }
    word_list_init(&list);
    read_words(stdin, &list);
    word_list_print(&list, stdout);
    word_list_free(&list);
    return 0;
}
