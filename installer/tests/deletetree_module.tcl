# The module libdeletetree.so in a plain tclsh: "load PATH Deletetree"
# creates DeleteTree, which judges and deletes a tree as setup's does.
# Usage: tclsh deletetree_module.tcl MODULE
load [lindex $argv 0] Deletetree
set base [file normalize [file join [pwd] module-tree]]
file delete -force $base
file mkdir $base/old/.hidden $base/outside
close [open $base/outside/keep w]
file link -symbolic $base/old/.hidden/link $base/outside
file lstat $base/old st
set verdict [DeleteTree judge $base/old $base/old {}]
set failures {}
if {$verdict ne [list ok {} [list $st(dev) $st(ino)]]} {
    lappend failures "judged \"$verdict\""
}
if {[catch {DeleteTree delete $base/old $base/old {} [lindex $verdict 2]} message]} {
    lappend failures "delete failed: $message"
}
if {[file exists $base/old] || ![file exists $base/outside/keep]} {
    lappend failures "the tree is there or the outside is not"
}
file delete -force $base
if {[llength $failures] > 0} {
    puts stderr [join $failures \n]
    exit 1
}
puts "DeleteTree from the module: judged and deleted"
