/* Stands in for gnuplot.exe in the Windows end-to-end runs: appends its
   arguments, one per line, and then the first line of the script it was
   given to the file that FAKE_GNUPLOT_LOG names, and exits 0. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const char* log_name = getenv("FAKE_GNUPLOT_LOG");
    FILE* log = fopen(log_name != NULL ? log_name : "fake_gnuplot.log", "a");
    if (log == NULL) {
        return 2;
    }
    fprintf(log, "argc=%d\n", argc);
    for (int i = 1; i < argc; ++i) {
        fprintf(log, "arg=%s\n", argv[i]);
    }
    if (argc > 1) {
        FILE* script = fopen(argv[1], "r");
        char line[512];
        if (script != NULL && fgets(line, sizeof line, script) != NULL) {
            fprintf(log, "script=%s", line);
        }
        if (script != NULL) {
            fclose(script);
        }
    }
    return fclose(log) == 0 ? 0 : 2;
}
