# Vesk kit installer: window and dialog kit, run by the setup binary.

source ./setup.ini
