/* words.c: splits a text into words of letters and digits. */
#include <ctype.h>

#include "wordlist.h"

/* Gathers lowercased letters, digits and underscores in a fixed buffer and passes words to
   word_list_add, so "The" and "the" share a count. */
#define WORD_MAX 64

static int is_word_char(int c)
{
    return isalnum(c) || c == '_';
}

void read_words(FILE *in, struct word_list *list)
{
    char word[WORD_MAX];
    size_t n = 0;
    int c;

    while ((c = getc(in)) != EOF) {
        if (is_word_char(c) && n < WORD_MAX - 1) {
            word[n++] = (char)tolower(c);
        } else if (n > 0) {
            word[n] = '\0';
            word_list_add(list, word);
            n = 0;
        }
    }
    /* The input may end right after a word. */
    if (n > 0) {
        word[n] = '\0';
        word_list_add(list, word);
    }
}
