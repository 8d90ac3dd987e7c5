/* wordlist.h: a list of words with their counts. */
#ifndef WORDLIST_H
#define WORDLIST_H

#include <stdio.h>

/* Pairs each distinct word with its count; the list owns both the array and the strings, and
   word_list_free releases them. */
struct word_entry {
    char *word;
    unsigned count;
};

struct word_list {
    struct word_entry *entries;
    /* Entries filled and entries allocated. */
    size_t used, size;
};

void word_list_init(struct word_list *list);
void word_list_add(struct word_list *list, const char *word);
void word_list_print(const struct word_list *list, FILE *out);
void word_list_free(struct word_list *list);
void read_words(FILE *in, struct word_list *list);

#endif
