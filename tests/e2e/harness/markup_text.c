/* Reads Pango markup on standard input and writes the text it shows; exits 1 with Pango's
 * message on standard error when the markup does not parse. */
#include <pango/pango.h>
#include <stdio.h>

int main(void) {
    GString* markup = g_string_new(NULL);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0)
        g_string_append_len(markup, buffer, (gssize)n);
    char* text = NULL;
    GError* error = NULL;
    if (!pango_parse_markup(markup->str, (int)markup->len, 0, NULL, &text, NULL, &error)) {
        fprintf(stderr, "%s\n", error->message);
        return 1;
    }
    fputs(text, stdout);
    return 0;
}
