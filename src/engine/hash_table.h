// Chained hash table of untyped items found by a key (a string unless the
// table is given its own functions).
#pragma once

typedef int (*hash_fn)(const void *key);
typedef const void *(*hash_key_fn)(const void *item);
typedef int (*hash_compare_fn)(const void *a, const void *b); // 0 when equal

struct hash_node {
    void *item;
    hash_node *next;
};

struct hash_table {
    int items;      // items inserted
    int collisions; // insertions that met an occupied bucket
    unsigned size;  // bucket count
    hash_node **buckets;
    hash_fn hash;
    hash_key_fn key;
    hash_compare_fn compare;
};

// Hash of a string key: character i (signed) shifted left by (5 i) mod 16,
// bits 16-22 folded into bits 0-6, all combined by exclusive or. Below
// 65536 for 7-bit text; 0 for the empty key.
int default_hash(const void *key);

// A table of `count` buckets (65536 when 0). Missing functions default to
// default_hash, the item itself as its key, and strcmp. Null when memory
// runs out.
hash_table *init_table(unsigned count, hash_fn hash, hash_key_fn key, hash_compare_fn compare);
// Inserts the item; returns the item already there under an equal key
// (inserting nothing), else the item; null when the hash lies outside the
// table or memory runs out.
void *table_insert(hash_table *table, void *item);
// The item with an equal key, or null.
void *table_lookup(hash_table *table, const void *key);
// Unlinks the item with an equal key and returns it (not freed), or null.
void *table_delete(hash_table *table, const void *item);
// Frees the table and its chains; the items are left alone.
void free_table(hash_table *table);
