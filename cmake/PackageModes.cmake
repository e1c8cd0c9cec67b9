# Run by cpack on its staging folder before it packs it (CPACK_PRE_BUILD_SCRIPTS): every folder
# 0755. The install makes the folders it needs with mkdir, which takes the packer's umask
# (under 077 they would be root's alone, and the installed game could not read its data); the
# files already have their modes, set by the install whatever the umask.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
     OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
