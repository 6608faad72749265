/* A stand-in session manager on the session bus: owns org.gnome.SessionManager, lets clients
 * register (each gets an object of its own) and sends them the session's end. Writes one line
 * per event to standard output: "ready", "register <client path> <app id> <startup id>",
 * "response <client path> <1|0> <reason>". Reads commands from standard input, one per line:
 * "query <client path>" (QueryEndSession), "end <client path>" (EndSession), "stop <client
 * path>" (Stop), each sent to the client that registered that path. */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* GDBus checks incoming calls against this description, so `on_call` receives only declared
   methods with the declared argument types. */
static const char* manager_xml =
    "<node><interface name='org.gnome.SessionManager'>"
    "<method name='RegisterClient'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='o' direction='out'/></method></interface></node>";
static const char* client_xml =
    "<node><interface name='org.gnome.SessionManager.ClientPrivate'>"
    "<method name='EndSessionResponse'><arg type='b' direction='in'/>"
    "<arg type='s' direction='in'/></method>"
    "<signal name='Stop'/><signal name='QueryEndSession'><arg type='u'/></signal>"
    "<signal name='EndSession'><arg type='u'/></signal><signal name='CancelEndSession'/>"
    "</interface></node>";

static GDBusConnection* bus;
/* Points into the node info parsed in `main`, which is kept until the process ends, as each
   registered client object uses it. */
static GDBusInterfaceInfo* client_interface;
static GHashTable* clients; /* client path -> unique name of its client */
static unsigned registered;
/* A tentative definition, which C allows: `on_call` needs the table's address to register client
   objects, and the full table below needs `on_call`. */
static const GDBusInterfaceVTable vtable;

/* Serves both the manager object and the client objects; the method name tells them apart. */
static void on_call(GDBusConnection* c, const char* sender, const char* path, const char* interface,
                    const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                    gpointer data) {
    (void)c, (void)interface, (void)data;
    if (strcmp(method, "RegisterClient") == 0) {
        const char *app, *startup;
        /* `&s` lends strings that belong to `params`, so they are printed before the reply, which
           gives up the invocation. */
        g_variant_get(params, "(&s&s)", &app, &startup);
        /* The counter is raised first, so the first client gets
           `/org/gnome/SessionManager/Client1`. Numbers are not reused. */
        char* client = g_strdup_printf("/org/gnome/SessionManager/Client%u", ++registered);
        /* The object must exist before the reply tells the client its path, since the client may
           use it at once. */
        g_dbus_connection_register_object(bus, client, client_interface, &vtable, NULL, NULL, NULL);
        /* The table owns both copies and frees them with `g_free`. The sender is the caller's
           unique bus name, which later addresses the signals to it alone. */
        g_hash_table_insert(clients, g_strdup(client), g_strdup(sender));
        printf("register %s %s %s\n", client, app, startup);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", client));
        g_free(client);
    } else {
        /* Can only be `EndSessionResponse`, the one other method the two descriptions declare. The
           object's path says which client answered. */
        gboolean ok;
        const char* reason;
        g_variant_get(params, "(b&s)", &ok, &reason);
        printf("response %s %d %s\n", path, ok ? 1 : 0, reason);
        g_dbus_method_invocation_return_value(invocation, NULL);
    }
    /* Output to a pipe is held back in a buffer, so without this a reader waiting for the line
       would not see it. */
    fflush(stdout);
}

static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};

static gboolean on_command(GIOChannel* in, GIOCondition condition, gpointer data) {
    (void)condition, (void)data;
    char* line = NULL;
    /* End of input or a read error ends the program: `data` is the main loop, and returning
       `G_SOURCE_REMOVE` drops the watch. */
    if (g_io_channel_read_line(in, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(data);
        return G_SOURCE_REMOVE;
    }
    g_strstrip(line);
    const char* iface = "org.gnome.SessionManager.ClientPrivate";
    char* path = strchr(line, ' ');
    /* Cuts the line in two in place: `end /a/b` becomes `end` and `/a/b`. Without a space, or with
       a path nobody registered, `client` stays NULL and the line is ignored. */
    if (path) *path++ = '\0';
    const char* client = path ? g_hash_table_lookup(clients, path) : NULL;
    if (client && strcmp(line, "query") == 0)
        g_dbus_connection_emit_signal(bus, client, path, iface, "QueryEndSession",
                                      g_variant_new("(u)", 0u), NULL);
    else if (client && strcmp(line, "end") == 0)
        g_dbus_connection_emit_signal(bus, client, path, iface, "EndSession",
                                      g_variant_new("(u)", 0u), NULL);
    else if (client && strcmp(line, "stop") == 0)
        g_dbus_connection_emit_signal(bus, client, path, iface, "Stop", NULL, NULL);
    /* Sends the signal out before the next command is read; if that is the end of input, the
       process exits and a queued signal could be lost. */
    g_dbus_connection_flush_sync(bus, NULL, NULL);
    g_free(line);
    return G_SOURCE_CONTINUE;
}

/* Called once the bus has granted the name, so whoever waits for "ready" can start clients that
   look for the manager. */
static void on_name(GDBusConnection* c, const char* name, gpointer data) {
    (void)c, (void)name, (void)data;
    printf("ready\n");
    fflush(stdout);
}

int main(void) {
    GError* error = NULL;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    if (!bus) {
        fprintf(stderr, "%s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* manager = g_dbus_node_info_new_for_xml(manager_xml, NULL);
    GDBusNodeInfo* client_node = g_dbus_node_info_new_for_xml(client_xml, NULL);
    /* Registered before the name is requested, so a client that sees the name also finds the
       object. */
    g_dbus_connection_register_object(bus, "/org/gnome/SessionManager", manager->interfaces[0],
                                      &vtable, NULL, NULL, NULL);
    client_interface = client_node->interfaces[0];
    clients = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    g_bus_own_name_on_connection(bus, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 on_name, NULL, NULL, NULL);
    GIOChannel* in = g_io_channel_unix_new(0);
    /* `G_IO_HUP` wakes the handler also when the writer closes the pipe, so the read there meets
       the end of input and stops the loop. */
    g_io_add_watch(in, G_IO_IN | G_IO_HUP, on_command, loop);
    g_main_loop_run(loop);
    return 0;
}
