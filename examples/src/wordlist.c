/* wordlist.c: the word list, kept in order of first appearance. */
#include <stdlib.h>
#include <string.h>

#include "wordlist.h"

/* Counts words in a growable array that is searched from the start on every add, so the cost of an
   add grows with the number of distinct words; word_list_init must come first. */
void word_list_init(struct word_list *list)
{
    list->entries = NULL;
    list->used = list->size = 0;
}

static struct word_entry *word_list_find(struct word_list *list,
                                         const char *word)
{
    size_t i;

    for (i = 0; i < list->used; i++)
        if (strcmp(list->entries[i].word, word) == 0)
            return &list->entries[i];
    return NULL;
}

void word_list_add(struct word_list *list, const char *word)
{
    struct word_entry *e = word_list_find(list, word);

    if (e != NULL) {
        e->count++;
        return;
    }
    /* Full, or still empty: the capacity goes 0, 16, 32, so the 17th distinct word doubles it. */
    if (list->used == list->size) {
        list->size = list->size ? 2 * list->size : 16;
        list->entries = realloc(list->entries,
                                list->size * sizeof *list->entries);
    }
    /* The list keeps its own copy, since read_words reuses its buffer. */
    list->entries[list->used].word = strdup(word);
    list->entries[list->used].count = 1;
    list->used++;
}

void word_list_print(const struct word_list *list, FILE *out)
{
    size_t i;

    for (i = 0; i < list->used; i++)
        fprintf(out, "%6u %s\n", list->entries[i].count, list->entries[i].word);
}

void word_list_free(struct word_list *list)
{
    size_t i;

    for (i = 0; i < list->used; i++)
        free(list->entries[i].word);
    free(list->entries);
    /* Empty again, so the list can be refilled. */
    word_list_init(list);
}
