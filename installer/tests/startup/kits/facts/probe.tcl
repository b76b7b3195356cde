set ::sourced yes
