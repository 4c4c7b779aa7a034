# What the desktop knows of Morvel: its desktop entry and the file managers'
# actions, written for a given launcher. scripts/install writes them into a
# home, scripts/package into the Debian package. Sourced.
# shellcheck shell=bash

label_en="Compress with Morvel"
label_ja="Morvel で圧縮"
# The line that tells Morvel's Nautilus script from a person's own.
nautilus_marker="# Morvel: makes a ZIP archive of each selected file and folder (a Nautilus script)."
# Thunar keeps every custom action of a user in one file; ours is found by this id.
thunar_id=morvel-compress

# A path as a desktop entry's Exec key takes it: inside double quotes \ " ` $
# escaped, % doubled, then every \ doubled once more, as string values require.
desktop_exec_quote() {
  local p=$1 c
  for c in '\' '"' '`' '$'; do p=${p//"$c"/\\$c}; done
  p=${p//%/%%}; p=${p//\\/\\\\}
  printf '"%s"' "$p"
}

keyfile_text() { printf '%s' "${1//\\/\\\\}"; }  # a key file's string value: \ doubled
xml_text() { local t=${1//'&'/'&amp;'}; t=${t//'<'/'&lt;'}; printf '%s' "${t//'>'/'&gt;'}"; }
shell_word() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# The program's own entry. It takes dropped and opened files, but names no
# file type: Morvel must never become the program that opens folders or files.
write_desktop_entry() {  # launcher, file
  cat >"$2" <<ENTRY
[Desktop Entry]
Type=Application
Name=Morvel
GenericName=ZIP archiver
GenericName[ja]=ZIP 圧縮ツール
Comment=Turns files and folders into ZIP archives
Comment[ja]=ファイルやフォルダを ZIP 書庫にします
Keywords=zip;archive;compress;
Keywords[ja]=zip;圧縮;書庫;
Exec=$(desktop_exec_quote "$1") %F
Icon=morvel
Terminal=false
Categories=Utility;Archiving;Compression;
ENTRY
}

# Dolphin (KDE Frameworks 5): a service menu on every file and folder.
write_dolphin_menu() {  # launcher, file
  cat >"$2" <<ENTRY
[Desktop Entry]
Type=Service
Name=Morvel
X-KDE-ServiceTypes=KonqPopupMenu/Plugin
MimeType=all/allfiles;inode/directory;
Actions=compress;

[Desktop Action compress]
Name=$label_en
Name[ja]=$label_ja
Icon=morvel
Exec=$(desktop_exec_quote "$1") /n %F
ENTRY
}

# Nemo: an action on a selection of any files and folders. Nemo puts each path
# in double quotes and reads the command as a shell would.
write_nemo_action() {  # launcher, file
  cat >"$2" <<ENTRY
[Nemo Action]
Name=$label_en
Name[ja]=$label_ja
Comment=Makes a ZIP archive of each selected file and folder
Comment[ja]=選んだファイルとフォルダをそれぞれ ZIP 書庫にします
Exec=$(keyfile_text "$(shell_word "$1")") /n %F
Icon-Name=morvel
Selection=notnone
Extensions=any;
Quote=double
ENTRY
}

# Nautilus: a script, named by its label, that gets the selection in
# NAUTILUS_SCRIPT_SELECTED_FILE_PATHS, one path a line.
write_nautilus_script() {  # launcher, file
  cat >"$2" <<SCRIPT
#!/bin/sh
$nautilus_marker
IFS='
'
set -f
# shellcheck disable=SC2086 # one path a line
exec $(shell_word "$1") /n \$NAUTILUS_SCRIPT_SELECTED_FILE_PATHS
SCRIPT
  chmod 755 "$2"
}
# The script's name is its label in the menu, in the person's language.
ours_nautilus_script() { grep -qxF "$nautilus_marker" "$1" 2>/dev/null; }
nautilus_label() { case ${LC_ALL:-${LC_MESSAGES:-${LANG:-}}} in ja*) echo "$label_ja" ;; *) echo "$label_en" ;; esac; }

# Thunar: one <action> of the custom actions file, in the layout Thunar writes
# itself, on every kind of file and on folders.
thunar_action() {  # launcher
  cat <<XML
<action>
	<icon>morvel</icon>
	<name>$label_en</name>
	<name xml:lang="ja">$label_ja</name>
	<submenu></submenu>
	<unique-id>$thunar_id</unique-id>
	<command>$(xml_text "$(shell_word "$1") /n %F")</command>
	<description>Makes a ZIP archive of each selected file and folder</description>
	<description xml:lang="ja">選んだファイルとフォルダをそれぞれ ZIP 書庫にします</description>
	<range></range>
	<patterns>*</patterns>
	<directories/>
	<audio-files/>
	<image-files/>
	<other-files/>
	<text-files/>
	<video-files/>
</action>
XML
}

# Adds Morvel's action to a custom actions file, or replaces the one there;
# the person's own actions stay as they are. Returns 1 for a file that is not
# one Thunar wrote (no closing </actions>), which is left alone.
add_thunar_action() {  # launcher, uca.xml
  local file=$2 action
  action=$(thunar_action "$1")
  if [ ! -f "$file" ]; then
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<actions>\n%s\n</actions>\n' "$action" >"$file.new"
  else
    python3 - "$file" "$action" "$thunar_id" >"$file.new" <<'PY' || { rm -f "$file.new"; return 1; }
import re, sys
text, action, uid = open(sys.argv[1], encoding="utf-8").read(), sys.argv[2], re.escape(sys.argv[3])
text = re.sub(r"[ \t]*<action>(?:(?!</action>).)*<unique-id>" + uid + r"</unique-id>.*?</action>\n?", "", text, flags=re.S)
end = text.rfind("</actions>")
if end < 0:
    sys.exit(1)
sys.stdout.write(text[:end] + action + "\n" + text[end:])
PY
  fi
  mv "$file.new" "$file"
}

# Takes Morvel's action out again. Prints "empty" when no other action is left.
remove_thunar_action() {  # uca.xml
  [ -f "$1" ] || return 0
  python3 - "$1" "$thunar_id" <<'PY'
import os, re, sys
path, uid = sys.argv[1], re.escape(sys.argv[2])
text = open(path, encoding="utf-8").read()
left = re.sub(r"[ \t]*<action>(?:(?!</action>).)*<unique-id>" + uid + r"</unique-id>.*?</action>\n?", "", text, flags=re.S)
if left != text:
    open(path + ".new", "w", encoding="utf-8").write(left)
    os.replace(path + ".new", path)
if "<action>" not in left:
    print("empty")
PY
}
