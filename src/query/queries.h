// query/queries.h: the queries that the driver runs, one per run. Each
// reads the run state and the open tables, writes its lines through the
// output channel and raises run.exit_status as it reports.
#ifndef MOLK_QUERY_QUERIES_H_
#define MOLK_QUERY_QUERIES_H_

// -F: every source file of the database.
void list_source_files();
// -R: every reference to the item in run.item_arg.
void list_cross_references();
// -D: every item defined in the file named in run.item_arg.
void list_contents();
// -C: the calls of every item named run.item_arg, with the calling item.
void list_callers();
// -c: the references that lie in the definitions of every item named
// run.item_arg, with the item each names.
void list_callees();
// The default query: where the items matching the search pattern are
// defined.
void item_lookup();

#endif  // MOLK_QUERY_QUERIES_H_
