<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>CsvFileDialog</name>
    <message>
        <source>CSVに書き出す</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSVから読み込む</source>
        <translation>Import CSV</translation>
    </message>
    <message>
        <source>全てのファイル (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>DialogCommon</name>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>開けません: %1</source>
        <translation>cannot open: %1</translation>
    </message>
    <message>
        <source>読めません: %1</source>
        <translation>cannot read: %1</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>空のファイルです</source>
        <translation>empty file</translation>
    </message>
    <message>
        <source>不正な列名: %1</source>
        <translation>malformed column names: %1</translation>
    </message>
    <message>
        <source>不正な行: %1</source>
        <translation>malformed line: %1</translation>
    </message>
    <message>
        <source>引用符が %1 行目で閉じていません</source>
        <translation>unterminated quote on line %1</translation>
    </message>
    <message>
        <source>引用符が閉じていません</source>
        <translation>unterminated quote</translation>
    </message>
    <message>
        <source>%1 行目で閉じ引用符の後に文字があります</source>
        <translation>text after a closing quote on line %1</translation>
    </message>
    <message>
        <source>閉じ引用符の後に文字があります</source>
        <translation>text after a closing quote</translation>
    </message>
    <message>
        <source>%1 行目で引用符で囲まれていない欄に引用符があります</source>
        <translation>quote inside an unquoted field on line %1</translation>
    </message>
    <message>
        <source>引用符で囲まれていない欄に引用符があります</source>
        <translation>quote inside an unquoted field</translation>
    </message>
    <message>
        <source>行が 16 MiB を超えています</source>
        <translation>record longer than 16 MiB</translation>
    </message>
    <message>
        <source>欄が %1 個あります (列名は %2 個)</source>
        <translation>%1 fields where the header has %2</translation>
    </message>
    <message>
        <source>「path」列がありません</source>
        <translation>no &quot;path&quot; column</translation>
    </message>
    <message>
        <source>「%1」が 2 回以上あります</source>
        <translation>column &quot;%1&quot; appears more than once</translation>
    </message>
    <message>
        <source>パスが空です</source>
        <translation>empty path</translation>
    </message>
    <message>
        <source>パスにゼロのバイトがあります</source>
        <translation>path holds a zero byte</translation>
    </message>
    <message>
        <source>不明な文字セットです: 「%1」</source>
        <translation>unknown character set &quot;%1&quot;</translation>
    </message>
    <message>
        <source>ゼロのバイトがあります</source>
        <translation>holds a zero byte</translation>
    </message>
    <message>
        <source>正しい UTF-8 ではありません</source>
        <translation>is not valid UTF-8</translation>
    </message>
    <message>
        <source>パターンが空です</source>
        <translation>empty pattern</translation>
    </message>
    <message>
        <source>「%」を閉じる「%」がありません</source>
        <translation>&quot;%&quot; without a closing &quot;%&quot;</translation>
    </message>
    <message>
        <source>不明なトークンです: 「%1」</source>
        <translation>unknown token &quot;%1&quot;</translation>
    </message>
    <message>
        <source>「%1」が 2 回以上あります</source>
        <comment>a token of a pattern</comment>
        <translation>%1 appears more than once</translation>
    </message>
    <message>
        <source>%1 と %2 の間には文字が必要です</source>
        <translation>%1 and %2 need text between them</translation>
    </message>
    <message>
        <source>パターンの「/」の間が空です</source>
        <translation>empty part between &quot;/&quot; in the pattern</translation>
    </message>
    <message>
        <source>%*% はファイル名に使えません</source>
        <translation>%*% cannot name a file</translation>
    </message>
    <message>
        <source>名前がパターンに合いません</source>
        <translation>name does not match the pattern</translation>
    </message>
    <message>
        <source>名前が空です</source>
        <translation>empty name</translation>
    </message>
    <message>
        <source>空の値があります</source>
        <translation>empty value</translation>
    </message>
    <message>
        <source>その名前は既に使われています</source>
        <translation>name already taken</translation>
    </message>
    <message>
        <source>その名前は同時に別のファイルに付けられます</source>
        <translation>name given to another file of this run</translation>
    </message>
    <message>
        <source>名前を変えられません: %1</source>
        <translation>cannot rename: %1</translation>
    </message>
    <message>
        <source>名前を変えられません: このファイルシステムでは上書きの恐れなしに名前を変えられません</source>
        <translation>cannot rename: the file system cannot rename without the risk of overwriting</translation>
    </message>
    <message>
        <source>書き込めません: %1</source>
        <translation>cannot write: %1</translation>
    </message>
    <message>
        <source>検索する文字列が空です</source>
        <translation>the text to find is empty</translation>
    </message>
    <message>
        <source>%1 (位置 %2)</source>
        <translation>%1 at offset %2</translation>
    </message>
    <message>
        <source>$%1: 式のグループは %2 個しかありません</source>
        <translation>$%1: the expression has only %2 group</translation>
    </message>
    <message>
        <source>$%1: 式のグループは %2 個しかありません</source>
        <comment>several groups</comment>
        <translation>$%1: the expression has only %2 groups</translation>
    </message>
    <message>
        <source>「$」の後には数字か「$」が必要です</source>
        <translation>&quot;$&quot; must be followed by a digit or &quot;$&quot;</translation>
    </message>
    <message>
        <source>置き換えられない一致がありました</source>
        <translation>the expression gave a match that cannot be replaced</translation>
    </message>
    <message>
        <source>メモリが足りません</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>UTF-16 のテキストのバイト数が奇数です</source>
        <translation>the UTF-16 text has an odd number of bytes</translation>
    </message>
    <message>
        <source>%1 行目にゼロのバイトがあります</source>
        <translation>line %1 holds a zero byte</translation>
    </message>
    <message>
        <source>%1 行目が正しい UTF-8 ではありません</source>
        <translation>line %1 is not valid UTF-8</translation>
    </message>
    <message>
        <source>S98 ファイルではありません</source>
        <translation>not an S98 file</translation>
    </message>
    <message>
        <source>対応していない S98 のバージョンです: %1</source>
        <translation>unsupported S98 version %1</translation>
    </message>
    <message>
        <source>S98 ファイルが壊れています</source>
        <translation>damaged S98 file</translation>
    </message>
    <message>
        <source>タグが 16 MiB を超えています</source>
        <translation>tag block larger than 16 MiB</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます</source>
        <translation>file too large</translation>
    </message>
    <message>
        <source>書き込み用に読み込まれていないファイルです</source>
        <translation>the file was not loaded for writing</translation>
    </message>
    <message>
        <source>読み取り専用のファイルです</source>
        <translation>read-only file</translation>
    </message>
    <message>
        <source>書き込み中にファイルが変更されました</source>
        <translation>file changed while it was being written</translation>
    </message>
    <message>
        <source>大文字と小文字だけが違う名前のファイルがあります</source>
        <translation>another file&apos;s name differs from this one&apos;s only in case</translation>
    </message>
    <message>
        <source>ファイルが繰り返し置き換えられています</source>
        <translation>file keeps being replaced</translation>
    </message>
    <message>
        <source>フォルダーに書き込めません: %1</source>
        <translation>folder not writable: %1</translation>
    </message>
    <message>
        <source>バックアップの名前に信頼できないファイルがあります: %1</source>
        <translation>an untrusted file has the backup name: %1</translation>
    </message>
    <message>
        <source>別の所有者のファイルへのリンクです: %1</source>
        <translation>link to a file of another owner: %1</translation>
    </message>
    <message>
        <source>ファイルが読み込み後に変更されました</source>
        <translation>file changed since it was loaded</translation>
    </message>
    <message>
        <source>ファイルが読み込み後に別のプログラムで変更されました</source>
        <translation>file changed by another program since it was loaded</translation>
    </message>
    <message>
        <source> (元の内容は %1 に残してあります)</source>
        <translation> (the old contents are kept in %1)</translation>
    </message>
</context>
<context>
    <name>FileListModel</name>
    <message>
        <source>書き込みが中断されました: 次の書き込みで元に戻します</source>
        <translation>A write was interrupted: the next write puts the file back first</translation>
    </message>
    <message>
        <source>バイトオーダーマークのない UTF-8 です (書き込むと付けます)</source>
        <translation>UTF-8 without the byte-order mark (a write adds it)</translation>
    </message>
    <message>
        <source>文字として読めないバイトが %1 バイトあります</source>
        <translation>Bytes that could not be read as text: %1</translation>
    </message>
</context>
<context>
    <name>FileListView</name>
    <message>
        <source>既定に戻す</source>
        <translation>Restore Defaults</translation>
    </message>
</context>
<context>
    <name>FilterBar</name>
    <message>
        <source>絞り込み</source>
        <translation>Filter</translation>
    </message>
</context>
<context>
    <name>ListColumns</name>
    <message>
        <source>曲名</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>アーティスト</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>ゲーム名</source>
        <translation>Game</translation>
    </message>
    <message>
        <source>発売年</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>ジャンル</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>コメント</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>著作</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>S98作成者</source>
        <translation>S98 by</translation>
    </message>
    <message>
        <source>稼動システム</source>
        <translation>System</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>タグ有効</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>文字コード</source>
        <translation>Charset</translation>
    </message>
    <message>
        <source>フルパス</source>
        <translation>Full path</translation>
    </message>
    <message>
        <source>演奏時間</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>ループ</source>
        <translation>Loop</translation>
    </message>
</context>
<context>
    <name>ListStatus</name>
    <message>
        <source>表示 %1 / 全 %2 ファイル / チェック %3</source>
        <translation>Shown: %1 / Files: %2 / Checked: %3</translation>
    </message>
    <message>
        <source>%1 ファイル / チェック %2</source>
        <translation>Files: %1 / Checked: %2</translation>
    </message>
    <message>
        <source>読み込み中 %1</source>
        <translation>Loading: %1</translation>
    </message>
</context>
<context>
    <name>PatternPreview</name>
    <message>
        <source>パターンの誤り: %1</source>
        <translation>Pattern error: %1</translation>
    </message>
</context>
<context>
    <name>TNOKU_ABOUT</name>
    <message>
        <source>バージョン情報</source>
        <translation>About</translation>
    </message>
    <message>
        <source>たいとる</source>
        <translation>title</translation>
    </message>
</context>
<context>
    <name>TNOKU_EDIT</name>
    <message>
        <source>タグ無効</source>
        <translation>No tag</translation>
    </message>
    <message>
        <source>曲名 保持</source>
        <translation>Keep title</translation>
    </message>
    <message>
        <source>アーティスト 保持</source>
        <translation>Keep artist</translation>
    </message>
    <message>
        <source>ゲーム名 保持</source>
        <translation>Keep game</translation>
    </message>
    <message>
        <source>発売年 保持</source>
        <translation>Keep year</translation>
    </message>
    <message>
        <source>ジャンル 保持</source>
        <translation>Keep genre</translation>
    </message>
    <message>
        <source>著作 保持</source>
        <translation>Keep copyright</translation>
    </message>
    <message>
        <source>稼動システム 保持</source>
        <translation>Keep system</translation>
    </message>
    <message>
        <source>S98作成者 保持</source>
        <translation>Keep S98 by</translation>
    </message>
    <message>
        <source>コメント 保持</source>
        <translation>Keep comment</translation>
    </message>
    <message>
        <source>文字コード</source>
        <translation>Character set</translation>
    </message>
    <message>
        <source>文字コード 保持</source>
        <translation>Keep character set</translation>
    </message>
    <message>
        <source>登録</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>クリア</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>曲名</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>アーティスト</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>ゲーム名</source>
        <translation>Game</translation>
    </message>
    <message>
        <source>発売年</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>ジャンル</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>著作</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>稼動システム</source>
        <translation>System</translation>
    </message>
    <message>
        <source>S98作成者</source>
        <translation>S98 by</translation>
    </message>
    <message>
        <source>コメント</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>次の行でも保持</source>
        <translation>Keep for the following rows</translation>
    </message>
    <message>
        <source>入力内容を初期化します
よろしいですか?</source>
        <translation>This clears every field.
Continue?</translation>
    </message>
    <message>
        <source>他のタグ %1 行</source>
        <translation>Other tag lines: %1</translation>
    </message>
</context>
<context>
    <name>TNOKU_FILL</name>
    <message>
        <source>タグ一括埋込</source>
        <translation>Fill Tags</translation>
    </message>
    <message>
        <source>一括埋込する項目</source>
        <translation>What to fill</translation>
    </message>
    <message>
        <source>タグ有効</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>文字コード</source>
        <translation>Character set</translation>
    </message>
    <message>
        <source>タグ消去</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>埋込開始位置</source>
        <translation>Rows to fill</translation>
    </message>
    <message>
        <source>リスト先頭から</source>
        <translation>From the first row</translation>
    </message>
    <message>
        <source>カーソル位置から</source>
        <translation>From the focused row</translation>
    </message>
    <message>
        <source>選択行のみ</source>
        <translation>Selected rows only</translation>
    </message>
    <message>
        <source>書き込む</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>選択した内容で変更します
よろしいですか?</source>
        <translation>This changes the rows as chosen.
Continue?</translation>
    </message>
</context>
<context>
    <name>TNOKU_FORMAT</name>
    <message>
        <source>書式で設定</source>
        <translation>Set from Pattern</translation>
    </message>
    <message>
        <source>項目(&amp;F):</source>
        <translation>&amp;Field:</translation>
    </message>
    <message>
        <source>書式(&amp;P):</source>
        <translation>&amp;Pattern:</translation>
    </message>
    <message>
        <source>%n% の開始番号(&amp;S):</source>
        <translation>&amp;Start of %n%:</translation>
    </message>
    <message>
        <source>%title% %artist% %game% %year% %genre% %comment% %copyright% %s98by% %system%、%n% は番号、%02n% は 2 桁の番号</source>
        <translation>%title% %artist% %game% %year% %genre% %comment% %copyright% %s98by% %system%; %n% is the number, %02n% the number in 2 digits</translation>
    </message>
    <message>
        <source>書式の誤り: %1</source>
        <translation>Pattern error: %1</translation>
    </message>
</context>
<context>
    <name>TNOKU_MAIN</name>
    <message>
        <source>書き込み中</source>
        <translation>Writing</translation>
    </message>
    <message>
        <source>中止</source>
        <comment>the button that stops a write</comment>
        <translation>Stop</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>タグ書き込み</source>
        <translation>&amp;Write Tags</translation>
    </message>
    <message>
        <source>編集(&amp;L)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>現在位置のみ(&amp;W)</source>
        <translation>&amp;Focused Row</translation>
    </message>
    <message>
        <source>チェック付をまとめて(&amp;S)</source>
        <translation>&amp;Checked Rows</translation>
    </message>
    <message>
        <source>チェックの有無を問わず全部(&amp;D)</source>
        <translation>&amp;All Rows, Checked or Not</translation>
    </message>
    <message>
        <source>開く(&amp;O)</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>フォルダを開く(&amp;F)</source>
        <translation>Open &amp;Folder...</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>タグ編集(&amp;E)</source>
        <translation>&amp;Edit Tag</translation>
    </message>
    <message>
        <source>タグ一括埋込(&amp;F)</source>
        <translation>&amp;Fill Tags...</translation>
    </message>
    <message>
        <source>ファイル名からタグ(&amp;N)...</source>
        <translation>Tags from File &amp;Names...</translation>
    </message>
    <message>
        <source>タグからファイル名(&amp;M)...</source>
        <translation>File Na&amp;mes from Tags...</translation>
    </message>
    <message>
        <source>CSVに書き出す(&amp;E)...</source>
        <translation>&amp;Export CSV...</translation>
    </message>
    <message>
        <source>CSVから読み込む(&amp;I)...</source>
        <translation>&amp;Import CSV...</translation>
    </message>
    <message>
        <source>関連付け実行(&amp;X)</source>
        <translation>Open with Associated &amp;Program</translation>
    </message>
    <message>
        <source>全てチェック(&amp;A)</source>
        <translation>Check &amp;All</translation>
    </message>
    <message>
        <source>全てのチェックを解除(&amp;U)</source>
        <translation>Uncheck A&amp;ll</translation>
    </message>
    <message>
        <source>全てのチェックを反転(&amp;I)</source>
        <translation>In&amp;vert Checks</translation>
    </message>
    <message>
        <source>ファイルから再読込(&amp;R)</source>
        <translation>Rel&amp;oad from File</translation>
    </message>
    <message>
        <source>チェック(&amp;K)</source>
        <translation>Chec&amp;k</translation>
    </message>
    <message>
        <source>チェックを外す(&amp;O)</source>
        <translation>Un&amp;check</translation>
    </message>
    <message>
        <source>削除(&amp;D)</source>
        <translation>&amp;Delete from List</translation>
    </message>
    <message>
        <source>クリア(&amp;C)</source>
        <translation>Clear L&amp;ist</translation>
    </message>
    <message>
        <source>常に手前に表示(&amp;T)</source>
        <translation>Always on &amp;Top</translation>
    </message>
    <message>
        <source>フォルダ読込時にサブフォルダも検索(&amp;S)</source>
        <translation>Include &amp;Subfolders When Opening a Folder</translation>
    </message>
    <message>
        <source>バージョン情報(&amp;A)</source>
        <translation>&amp;About NOKU</translation>
    </message>
    <message>
        <source>Readme.txt参照(&amp;R)</source>
        <translation>&amp;Read Me</translation>
    </message>
    <message>
        <source>History.txt参照(&amp;H)</source>
        <translation>&amp;History</translation>
    </message>
    <message>
        <source>フォルダを選択</source>
        <translation>Choose a Folder</translation>
    </message>
    <message>
        <source>元に戻す(&amp;Z)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>やり直し(&amp;Y)</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>%1 件のファイルを開けませんでした</source>
        <translation>Files that could not be opened: %1</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>%1を開けません</source>
        <translation>Cannot open %1</translation>
    </message>
    <message>
        <source>このあとのエラーはまとめて表示する</source>
        <translation>Show the next errors together at the end</translation>
    </message>
    <message>
        <source>S98を開く</source>
        <translation>Open S98 Files</translation>
    </message>
    <message>
        <source>全てのファイル (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>%1 件中 %2 件を書き込みました。残りの %3 件はチェックが付いたままです。</source>
        <translation>Wrote %2 of %1 files. The other %3 stay checked.</translation>
    </message>
    <message>
        <source>%1 件のファイルを書き込めませんでした</source>
        <translation>Files that could not be written: %1</translation>
    </message>
    <message>
        <source>フォルダーへの書き込みを完了できませんでした</source>
        <translation>Could not finish writing to the folder</translation>
    </message>
    <message>
        <source>書き込むファイルがありません</source>
        <translation>Nothing to write</translation>
    </message>
    <message>
        <source>チェック付のファイルをまとめて書き込みします
よろしいですか?</source>
        <translation>This writes the tags of every checked file.
Continue?</translation>
    </message>
    <message>
        <source>チェックの有無に関係無くリスト中のS98全部に対してまとめて書き込みします
よろしいですか?</source>
        <translation>This writes the tags of every file in the list, checked or not.
Continue?</translation>
    </message>
    <message>
        <source>リストを初期化します
よろしいですか?</source>
        <translation>This clears the list.
Continue?</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>チェック付のファイルが %1 件あります。
書き込んでから終了しますか?</source>
        <translation>Checked files not yet written: %1.
Write them before closing?</translation>
    </message>
    <message>
        <source>設定ファイル %1 を読み込めません</source>
        <translation>Cannot read the settings file %1</translation>
    </message>
    <message>
        <source>変更は失われます。ファイルから再読込しますか?</source>
        <translation>Changes not yet written will be lost. Reload from the files?</translation>
    </message>
    <message>
        <source>行を選択してください</source>
        <translation>Select rows first</translation>
    </message>
    <message>
        <source>文字コードを指定して読み直す</source>
        <translation>Read Again &amp;with Character Set</translation>
    </message>
    <message>
        <source>%1 行のタグを %2 として読み直しました</source>
        <translation>Tags read again as %2 (rows: %1)</translation>
    </message>
    <message>
        <source>書き込んでいない変更のある %1 行は読み直しませんでした</source>
        <translation>Rows not read again, as they hold changes not yet written: %1</translation>
    </message>
    <message>
        <source>%1 件のファイルを読み込めませんでした</source>
        <translation>%1 files could not be read</translation>
    </message>
    <message>
        <source>ファイル名の変更は元に戻せません</source>
        <translation>Renaming files cannot be undone</translation>
    </message>
    <message>
        <source>%1 件のファイル名を変更できませんでした</source>
        <translation>Files that could not be renamed: %1</translation>
    </message>
    <message>
        <source>%1に書き出せません</source>
        <translation>Cannot export to %1</translation>
    </message>
    <message>
        <source>%1 ファイルを %2 に書き出しました</source>
        <translation>Exported to %2 (rows: %1)</translation>
    </message>
    <message>
        <source>%1 から %2 ファイルのタグを変更しました</source>
        <translation>Tags changed from %1 (files: %2)</translation>
    </message>
    <message>
        <source>%1 の %2 行を読み込めませんでした</source>
        <translation>Lines of %1 that could not be read: %2</translation>
    </message>
    <message>
        <source>絞り込み</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>全て選択</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>タグをコピー</source>
        <translation>Cop&amp;y Tag</translation>
    </message>
    <message>
        <source>タグを貼り付け</source>
        <translation>Paste Ta&amp;g</translation>
    </message>
    <message>
        <source>タグをコピーしました</source>
        <translation>Tag copied</translation>
    </message>
    <message>
        <source>クリップボードにタグがありません</source>
        <translation>The clipboard holds no tag</translation>
    </message>
    <message>
        <source>%1: %2 (%3 文字)</source>
        <translation>%1: %2 (%3 characters)</translation>
    </message>
    <message>
        <source>書き込み</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>%1 件のファイルで、ANSI にできない文字を ? にしました</source>
        <translation>Files in which characters ANSI cannot hold were written as ?: %1</translation>
    </message>
    <message>
        <source>S98 ファイルやフォルダをここにドロップ、または ファイル(F) → 開く(O)</source>
        <translation>Drop S98 files or folders here, or use File → Open</translation>
    </message>
    <message>
        <source>このフォルダには S98 ファイルがありません。サブフォルダも検索しますか?</source>
        <translation>This folder holds no S98 files. Search its subfolders too?</translation>
    </message>
    <message>
        <source>S98 ファイルが見つかりませんでした</source>
        <translation>No S98 files found</translation>
    </message>
    <message>
        <source>置換(&amp;H)...</source>
        <translation>Searc&amp;h and Replace...</translation>
    </message>
    <message>
        <source>書式で設定(&amp;T)...</source>
        <translation>Se&amp;t from Pattern...</translation>
    </message>
    <message>
        <source>文字を整える(&amp;W)...</source>
        <translation>Tidy the Te&amp;xt...</translation>
    </message>
    <message>
        <source>一覧から貼り付け(&amp;P)...</source>
        <translation>Paste a Li&amp;st...</translation>
    </message>
    <message>
        <source>%1 ファイルのタグを変更しました</source>
        <translation>Tags changed (files: %1)</translation>
    </message>
</context>
<context>
    <name>TNOKU_MULTIEDIT</name>
    <message>
        <source>%1 行を編集</source>
        <translation>Edit %1 Rows</translation>
    </message>
    <message>
        <source>&lt;複数の値&gt;</source>
        <translation>&lt;multiple values&gt;</translation>
    </message>
    <message>
        <source>文字コード</source>
        <translation>Character set</translation>
    </message>
    <message>
        <source>登録</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TNOKU_NAMEFROMTAG</name>
    <message>
        <source>タグからファイル名</source>
        <translation>File Names from Tags</translation>
    </message>
    <message>
        <source>パターン(&amp;P)</source>
        <translation>&amp;Pattern</translation>
    </message>
    <message>
        <source>%title% 曲名&#x3000;%artist% アーティスト&#x3000;%game% ゲーム名&#x3000;%year% 発売年&#x3000;%genre% ジャンル&#x3000;%comment% コメント&#x3000;%copyright% 著作&#x3000;%s98by% S98作成者&#x3000;%system% 稼動システム
拡張子は元のまま付きます。ファイル名に使えない文字は「_」に置き換えます。</source>
        <translation>%title% title, %artist% artist, %game% game, %year% year, %genre% genre, %comment% comment,
%copyright% copyright, %s98by% S98 by, %system% system. The extension is kept;
characters a file name cannot hold become &quot;_&quot;.</translation>
    </message>
    <message>
        <source>名前を変更(&amp;R)</source>
        <translation>&amp;Rename</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>変更前のファイル名</source>
        <translation>Old name</translation>
    </message>
    <message>
        <source>変更後のファイル名</source>
        <translation>New name</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>変更なし</source>
        <translation>Unchanged</translation>
    </message>
    <message>
        <source>変更</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>変更 %1 件 / 変更なし %2 件 / 問題あり %3 件</source>
        <translation>To rename: %1 / unchanged: %2 / problems: %3</translation>
    </message>
    <message>
        <source>%1 件</source>
        <translation>Rows: %1</translation>
    </message>
</context>
<context>
    <name>TNOKU_PASTELIST</name>
    <message>
        <source>一覧から貼り付け</source>
        <translation>Paste a List</translation>
    </message>
    <message>
        <source>ファイルから...</source>
        <translation>From File...</translation>
    </message>
    <message>
        <source>項目(&amp;F):</source>
        <translation>&amp;Field:</translation>
    </message>
    <message>
        <source>一行に一つ(&amp;L):</source>
        <translation>One per &amp;line:</translation>
    </message>
    <message>
        <source>テキストにゼロのバイトがあります</source>
        <translation>The text holds a zero byte</translation>
    </message>
    <message>
        <source>変更 %1 件</source>
        <translation>Changes: %1</translation>
    </message>
    <message>
        <source>%1 行 / %2 件&#x3000;%3</source>
        <translation>%1 lines / %2 rows   %3</translation>
    </message>
    <message>
        <source>%1 行 / %2 件（行のある %3 件だけを設定します）&#x3000;%4</source>
        <translation>%1 lines / %2 rows (only the %3 rows with a line are set)   %4</translation>
    </message>
    <message>
        <source>一覧のファイルを開く</source>
        <translation>Open a List</translation>
    </message>
    <message>
        <source>テキスト ファイル (*.txt);;すべてのファイル (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>%1を開けません</source>
        <translation>Cannot open %1</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>%1 MiB より大きいファイルです</source>
        <translation>larger than %1 MiB</translation>
    </message>
</context>
<context>
    <name>TNOKU_REPLACE</name>
    <message>
        <source>置換</source>
        <translation>Search and Replace</translation>
    </message>
    <message>
        <source>正規表現</source>
        <translation>Regular expression</translation>
    </message>
    <message>
        <source>大文字と小文字を区別しない</source>
        <translation>Ignore case</translation>
    </message>
    <message>
        <source>項目(&amp;F):</source>
        <translation>&amp;Field:</translation>
    </message>
    <message>
        <source>検索する文字列(&amp;N):</source>
        <translation>Fi&amp;nd:</translation>
    </message>
    <message>
        <source>置換後の文字列(&amp;P):</source>
        <translation>Re&amp;place with:</translation>
    </message>
    <message>
        <source>正規表現の誤り: %1</source>
        <translation>Expression error: %1</translation>
    </message>
</context>
<context>
    <name>TNOKU_TAGFROMNAME</name>
    <message>
        <source>ファイル名からタグ</source>
        <translation>Tags from File Names</translation>
    </message>
    <message>
        <source>パターン(&amp;P)</source>
        <translation>&amp;Pattern</translation>
    </message>
    <message>
        <source>%title% 曲名&#x3000;%artist% アーティスト&#x3000;%game% ゲーム名&#x3000;%year% 発売年&#x3000;%genre% ジャンル&#x3000;%comment% コメント&#x3000;%copyright% 著作&#x3000;%s98by% S98作成者&#x3000;%system% 稼動システム&#x3000;%*% 読み飛ばす文字列
「/」を含むパターンはフォルダ名にも一致します (例: %game%/%*% %title%)。拡張子は除いて照合します。</source>
        <translation>%title% title, %artist% artist, %game% game, %year% year, %genre% genre, %comment% comment,
%copyright% copyright, %s98by% S98 by, %system% system, %*% any text (skipped).
A pattern with &quot;/&quot; matches folder names too (%game%/%*% %title%); the extension is not matched.</translation>
    </message>
    <message>
        <source>適用(&amp;A)</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>%1（変更前）</source>
        <translation>%1 (old)</translation>
    </message>
    <message>
        <source>%1（変更後）</source>
        <translation>%1 (new)</translation>
    </message>
    <message>
        <source>変更</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>変更なし</source>
        <translation>Unchanged</translation>
    </message>
    <message>
        <source>一致 %1 件 / 一致しない %2 件</source>
        <translation>Matched: %1 / not matched: %2</translation>
    </message>
    <message>
        <source>%1 件</source>
        <translation>Rows: %1</translation>
    </message>
</context>
<context>
    <name>TNOKU_TIDY</name>
    <message>
        <source>文字を整える</source>
        <translation>Tidy the Text</translation>
    </message>
    <message>
        <source>項目(&amp;F):</source>
        <translation>&amp;Field:</translation>
    </message>
    <message>
        <source>全角英数字を半角に</source>
        <translation>Full-width letters and digits to half width</translation>
    </message>
    <message>
        <source>半角カナを全角に</source>
        <translation>Half-width kana to full width</translation>
    </message>
    <message>
        <source>前後の空白を削る</source>
        <translation>Trim spaces at both ends</translation>
    </message>
    <message>
        <source>続く空白を一つに</source>
        <translation>Squeeze runs of spaces to one</translation>
    </message>
    <message>
        <source>変えない</source>
        <translation>As it is</translation>
    </message>
    <message>
        <source>大文字に</source>
        <translation>UPPER CASE</translation>
    </message>
    <message>
        <source>小文字に</source>
        <translation>lower case</translation>
    </message>
    <message>
        <source>単語の頭を大文字に</source>
        <translation>First Letter Of Each Word</translation>
    </message>
    <message>
        <source>英字:</source>
        <translation>Latin letters:</translation>
    </message>
</context>
<context>
    <name>TextToolDialog</name>
    <message>
        <source>適用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>変更 %1 件 / %2 件</source>
        <translation>Changes: %1 / %2 rows</translation>
    </message>
    <message>
        <source>すべての項目</source>
        <translation>All fields</translation>
    </message>
    <message>
        <source>適用できません: %1</source>
        <translation>Cannot be applied: %1</translation>
    </message>
</context>
<context>
    <name>TextWindow</name>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>ToolPreviewModel</name>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>項目</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>変更前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>変更後</source>
        <translation>After</translation>
    </message>
</context>
</TS>
