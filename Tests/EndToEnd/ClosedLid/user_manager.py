'''python-dbusmock template: the systemd user manager, as far as registering a per-user agent needs it.

Unit files become "enabled" through EnableUnitFiles and "disabled" through DisableUnitFiles; GetUnitFileState
answers from that record and fails like systemd for a unit file it never saw. StartUnit and StopUnit make a unit
active and inactive, which GetUnit and the unit's ActiveState show (a unit never started is not loaded). Jobs finish
at once.
'''

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.systemd1'
MAIN_OBJ = '/org/freedesktop/systemd1'
MAIN_IFACE = 'org.freedesktop.systemd1.Manager'
SYSTEM_BUS = False


UNIT_IFACE = 'org.freedesktop.systemd1.Unit'


def load(mock, _parameters):
    mock.unit_file_states = {}
    mock.unit_paths = {}
    mock.next_job = 1
    mock.AddProperties(MAIN_IFACE, {'Version': 'v252'})


def unit_name(file_or_name):
    return str(file_or_name).rsplit('/', 1)[-1]


def finish_job(mock, unit):
    job = mock.next_job
    mock.next_job += 1
    path = f'{MAIN_OBJ}/job/{job}'
    GLib.idle_add(lambda: mock.EmitSignal(MAIN_IFACE, 'JobRemoved', 'uoss', [job, path, unit, 'done']) and False)
    return dbus.ObjectPath(path)


@dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='s')
def GetUnitFileState(self, name):
    state = self.unit_file_states.get(str(name))
    if state is None:
        raise dbus.exceptions.DBusException(f'Unit file {name} does not exist.',
                                            name='org.freedesktop.systemd1.NoSuchUnit')
    return state


@dbus.service.method(MAIN_IFACE, in_signature='asbb', out_signature='ba(sss)')
def EnableUnitFiles(self, files, _runtime, _force):
    changes = []
    for file in files:
        self.unit_file_states[unit_name(file)] = 'enabled'
        changes.append(('symlink', f'/user/timers.target.wants/{unit_name(file)}', str(file)))
    return (True, changes)


@dbus.service.method(MAIN_IFACE, in_signature='asb', out_signature='a(sss)')
def DisableUnitFiles(self, files, _runtime):
    changes = []
    for file in files:
        if unit_name(file) in self.unit_file_states:
            self.unit_file_states[unit_name(file)] = 'disabled'
            changes.append(('unlink', f'/user/timers.target.wants/{unit_name(file)}', ''))
    return changes


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='')
def Reload(self):
    pass


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='')
def Subscribe(self):
    pass


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='')
def Unsubscribe(self):
    pass


def set_active_state(mock, name, state):
    path = mock.unit_paths.get(name)
    if path is None:
        path = f'{MAIN_OBJ}/unit/' + ''.join(c if c.isalnum() else '_' for c in name)
        mock.unit_paths[name] = path
        mock.AddObject(path, UNIT_IFACE, {'Id': name, 'LoadState': 'loaded', 'ActiveState': state}, [])
    else:
        mockobject.objects[path].UpdateProperties(UNIT_IFACE, {'ActiveState': state})


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='o')
def StartUnit(self, name, _mode):
    set_active_state(self, str(name), 'active')
    return finish_job(self, str(name))


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='o')
def StopUnit(self, name, _mode):
    if str(name) in self.unit_paths:
        set_active_state(self, str(name), 'inactive')
    return finish_job(self, str(name))


@dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='o')
def GetUnit(self, name):
    path = self.unit_paths.get(str(name))
    if path is None:
        raise dbus.exceptions.DBusException(f'Unit {name} not loaded.', name='org.freedesktop.systemd1.NoSuchUnit')
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def GetActiveUnits(self):
    '''For the test: the units that are active now.'''
    return [name for name, path in self.unit_paths.items()
            if mockobject.objects[path].Get(UNIT_IFACE, 'ActiveState') == 'active']


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a{ss}')
def GetUnitFileStates(self):
    '''For the test: every unit file the manager has seen, with its state.'''
    return dbus.Dictionary(self.unit_file_states, signature='ss')
