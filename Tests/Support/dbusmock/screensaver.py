"""python-dbusmock template: a screen saver service with Inhibit and UnInhibit, as desktop shells offer it.

Its methods exist before the service answers its first call, as with a real shell, so that a client that follows
the name's owner can inhibit at once. The parameter "inhibit" replaces the code of Inhibit (a refusal, another
cookie)."""

BUS_NAME = "org.freedesktop.ScreenSaver"
MAIN_OBJ = "/org/freedesktop/ScreenSaver"
MAIN_IFACE = "org.freedesktop.ScreenSaver"
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ("Inhibit", "ss", "u", parameters.get("inhibit", "ret = dbus.UInt32(4242)")),
        ("UnInhibit", "u", "", ""),
    ])
