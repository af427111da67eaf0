/* Test helper linking libgsf, the independent compound-file implementation.
 *   gsf_fixture write FILE [SECTOR]  builds FILE from a manifest on stdin:
 *        root CLSID | storage PATH CLSID | stream PATH SIZE SEED, fields separated by tabs
 *        (PATH uses "/"; CLSID is 32 hex digits of the on-disk bytes, or "-")
 *   gsf_fixture dump FILE            prints "storage PATH CLSID" and "stream PATH SIZE HASH"
 *        lines (FNV-1a 64 of the bytes), depth first, children in libgsf's order. */
#include <gsf/gsf.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counts all storages of a manifest, not just nested ones, since entries stay listed until the
   end; one more than this ends the run with status 4. */
#define MAX_OPEN 64

/* A xorshift generator that keeps the low byte of each state. The tests compare these bytes with
   patternBytes for the same size and seed, so both generators must agree byte for byte. */
static void pattern(guint8* out, size_t size, unsigned seed)
{
    /* The added 1 gives seed 0 the state 1; a xorshift state of 0 would stay 0 and fill the stream
       with zeros. */
    guint32 x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = (guint8)x;
    }
}

/* Returns 1 when 16 bytes were read, 0 for "-" and -1 for text that is not hex, when out may be
   partly filled. The callers set a class id only on 1. */
static int parseClsid(const char* text, guint8* out)
{
    if (strcmp(text, "-") == 0)
        return 0;
    for (int i = 0; i < 16; ++i) {
        unsigned v;
        if (sscanf(text + 2 * i, "%2x", &v) != 1)
            return -1;
        out[i] = (guint8)v;
    }
    return 1;
}

/* Open storages by path, so that a manifest lists parents before children. */
static char* openPaths[MAX_OPEN];
/* Runs parallel to openPaths: the same index holds the path copy and the storage reference, both
   released at the end of writeFile. */
static GsfOutfile* openDirs[MAX_OPEN];
static int openCount;

/* Points leaf into path and looks up what precedes the last slash: for Level1/Level2/SCRIPT that
   is the 13 characters Level1/Level2. The lengths must match too, so a mere prefix is not taken
   for the parent. NULL means that the parent was not listed earlier. */
static GsfOutfile* parentOf(GsfOutfile* root, const char* path, const char** leaf)
{
    const char* slash = strrchr(path, '/');
    *leaf = slash ? slash + 1 : path;
    if (!slash)
        return root;
    size_t n = (size_t)(slash - path);
    for (int i = openCount - 1; i >= 0; --i)
        if (strlen(openPaths[i]) == n && strncmp(openPaths[i], path, n) == 0)
            return openDirs[i];
    return NULL;
}

/* The result becomes the exit status: 2 if the file cannot be opened, 3 for a bad line or an
   unlisted parent, 4 for too many storages. */
static int writeFile(const char* file, int sector)
{
    GError* err = NULL;
    GsfOutput* sink = gsf_output_stdio_new(file, &err);
    if (!sink)
        return 2;
    GsfOutfile* root = gsf_outfile_msole_new_full(sink, (guint)sector, 64);
    char line[1024];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = 0;
        const char* field[4] = { "", "", "", "" };
        int fields = 0;
        /* strtok merges adjacent tabs, so a field cannot be left empty; this is why a missing
           class id is written as "-". */
        for (char* f = strtok(line, "\t"); f && fields < 4; f = strtok(NULL, "\t"))
            field[fields++] = f;
        const char *kind = field[0], *path = field[1], *a = field[2], *b = field[3];
        guint8 clsid[16];
        if (strcmp(kind, "root") == 0 && fields >= 2) {
            if (parseClsid(path, clsid) == 1)
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root), clsid);
            continue;
        }
        const char* leaf;
        GsfOutfile* parent = parentOf(root, path, &leaf);
        if (!parent || fields < 3)
            return 3;
        if (strcmp(kind, "storage") == 0) {
            GsfOutput* dir = gsf_outfile_new_child(parent, leaf, TRUE);
            if (parseClsid(a, clsid) == 1)
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(dir), clsid);
            if (openCount == MAX_OPEN)
                return 4;
            /* path points into line, which the next fgets overwrites, so the list needs its own
               copy. */
            openPaths[openCount] = g_strdup(path);
            openDirs[openCount++] = GSF_OUTFILE(dir);
        } else if (strcmp(kind, "stream") == 0 && fields == 4) {
            size_t size = (size_t)strtoull(a, NULL, 10);
            /* g_malloc(0) returns NULL; one byte keeps the pointer valid for an empty stream. */
            guint8* bytes = g_malloc(size ? size : 1);
            pattern(bytes, size, (unsigned)strtoul(b, NULL, 10));
            GsfOutput* s = gsf_outfile_new_child(parent, leaf, FALSE);
            gsf_output_write(s, size, bytes);
            gsf_output_close(s);
            g_object_unref(s);
            g_free(bytes);
        } else {
            return 3;
        }
    }
    /* Children close before their parents. */
    for (int i = openCount - 1; i >= 0; --i) {
        gsf_output_close(GSF_OUTPUT(openDirs[i]));
        g_object_unref(openDirs[i]);
        g_free(openPaths[i]);
    }
    /* Closing the root writes the directory and the allocation tables to the sink, so the sink is
       released after it. */
    gsf_output_close(GSF_OUTPUT(root));
    g_object_unref(root);
    g_object_unref(sink);
    return 0;
}

static void dumpTree(GsfInfile* dir, const char* prefix)
{
    int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        GsfInput* child = gsf_infile_child_by_index(dir, i);
        char* path = *prefix ? g_strconcat(prefix, "/", gsf_input_name(child), NULL) : g_strdup(gsf_input_name(child));
        /* libgsf's compound-file children are all infiles, streams too, but a stream reports -1
           children. An empty storage reports 0 and is still printed as a storage. */
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            guint8 clsid[16] = { 0 };
            gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child), clsid);
            printf("storage %s ", path);
            for (int k = 0; k < 16; ++k)
                printf("%02X", clsid[k]);
            printf("\n");
            dumpTree(GSF_INFILE(child), path);
        } else {
            /* Start value and multiplier must equal those of fnv in oracle_tests.cpp. An empty
               stream is not read and prints the start value. */
            guint64 hash = 1469598103934665603ULL;
            gsf_off_t size = gsf_input_size(child);
            const guint8* data = size > 0 ? gsf_input_read(child, (size_t)size, NULL) : NULL;
            for (gsf_off_t k = 0; data && k < size; ++k)
                hash = (hash ^ data[k]) * 1099511628211ULL;
            printf("stream %s %lld %016llX\n", path, (long long)size, (unsigned long long)hash);
        }
        g_free(path);
        g_object_unref(child);
    }
}

int main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "write") == 0)
        return writeFile(argv[2], argc >= 4 ? atoi(argv[3]) : 512);
    if (argc == 3 && strcmp(argv[1], "dump") == 0) {
        GError* err = NULL;
        GsfInput* input = gsf_input_stdio_new(argv[2], &err);
        if (!input)
            return 2;
        GsfInfile* ole = gsf_infile_msole_new(input, &err);
        if (!ole) {
            fprintf(stderr, "%s\n", err ? err->message : "not a compound file");
            return 3;
        }
        guint8 clsid[16] = { 0 };
        gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole), clsid);
        printf("root ");
        for (int k = 0; k < 16; ++k)
            printf("%02X", clsid[k]);
        printf("\n");
        dumpTree(ole, "");
        g_object_unref(ole);
        g_object_unref(input);
        return 0;
    }
    fprintf(stderr, "usage: gsf_fixture write FILE [SECTOR] < manifest | dump FILE\n");
    return 1;
}
